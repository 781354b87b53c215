{"$name": "UI/Default", "renderQueue": 3000, "keywords": ["UNITY_UI_CLIP_RECT"]}
