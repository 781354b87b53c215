{"$name": "Sprites/Default", "renderQueue": 3000}
